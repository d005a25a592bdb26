// The sprite kit's shader: the atlas times the vertex colour, unlit, blended over the screen by its
// alpha, both faces drawn, no depth.
Shader "Sprites/Vertex Colored" {
Properties {
	_MainTex ("Atlas", 2D) = "white" {}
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
