// The interface kit's plain tint shader for dynamic meshes: the texture times the vertex colour
// and the tint, blended by alpha. No culling.
Shader "QUI/Tint" {
Properties {
	_Color ("Tint", Color) = (1,1,1,1)
	_MainTex ("Texture", 2D) = "white" {}
}
SubShader {
	Tags { "Queue"="Transparent" "IgnoreProjector"="True" "RenderType"="Transparent" }
	Pass {
		Blend SrcAlpha OneMinusSrcAlpha
		Cull Off Lighting Off ZWrite Off ZTest Always Fog { Mode Off }
		BindChannels { Bind "Color", color Bind "Vertex", vertex Bind "TexCoord", texcoord }
		SetTexture [_MainTex] { combine texture * primary }
		SetTexture [_MainTex] { constantColor [_Color] combine previous * constant }
	}
}
}
