// The interface kit's default sprite shader: the atlas page times the vertex colour, blended over
// the screen by its alpha. No culling: the kit's elements wind their triangles either way.
Shader "QUI/Sprite" {
Properties {
	_MainTex ("Atlas Page", 2D) = "white" {}
}
SubShader {
	Tags { "Queue"="Transparent" "IgnoreProjector"="True" "RenderType"="Transparent" }
	Pass {
		Blend SrcAlpha OneMinusSrcAlpha
		Cull Off Lighting Off ZWrite Off ZTest Always Fog { Mode Off }
		BindChannels { Bind "Color", color Bind "Vertex", vertex Bind "TexCoord", texcoord }
		SetTexture [_MainTex] { combine texture * primary }
	}
}
}
